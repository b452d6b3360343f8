#pragma once
// What a folder holds, as one comparable value: every entry below it by its path
// relative to the folder, files with their content, folders as "<folder>", links as
// "-> target". Links are listed, never followed.
#include <filesystem>
#include <map>
#include <string>

#include "ZipFiles.h"

namespace unziptest {

using Tree = std::map<std::string, std::string>;

inline Tree ListTree(const std::string& folder)
{
    namespace fs = std::filesystem;
    Tree tree;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(folder, ec))) return tree;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string relative = it->path().lexically_relative(folder).generic_string();
        const fs::file_status st = it->symlink_status();
        if (fs::is_symlink(st))
            tree[relative] = "-> " + fs::read_symlink(it->path()).generic_string();
        else if (fs::is_directory(st))
            tree[relative] = "<folder>";
        else
            tree[relative] = ReadBytes(it->path().string());
    }
    return tree;
}

} // namespace unziptest
