// Model data files: the paper records that the printer driver installs for a model
// of the first family, read into the paper table (PaperTbl.h).
//
// A file: an optional marker "JJJJ" or "EEEE", the command 1B 69 55 77, a count
// byte N, then N records of 127 bytes (one byte that is not interpreted, then a
// 126-byte paper record). Anything after the N records is ignored.
//
// The files are "TQt" + code string + "a.bin" and then "TQt" + code string + ".bin",
// each looked for in "3/" of the printer driver folder (drivers/ of the system
// image) before the folder itself. The second file is merged after the first, so
// its record wins where both hold a paper id.
#pragma once

#include <string>

// Reads one model data file into the paper table. True when the file could be
// opened, whatever it holds: a file with no command, a wrong command or fewer
// bytes than its count promises adds nothing and is still "found".
bool LoadModelData(const std::u16string& path);

// Empties the paper table and loads the build's two model data files from the
// driver folder. Files that are missing or unusable are skipped silently.
void LoadModelDataFiles();
