// Converts one source into a template-data file through a converter build loaded
// as the program loads one: the library of the program folder (platform::SharedLibrary),
// its exports bound by name, Initialize and QueryInfo type 6 called as the program
// calls them, then the conversion export (CnvCsvToTq3 unless another is named).
// bench/csv-convert.sh and bench/bench.py time whole runs of it against what a user
// would run instead; it is not a test.
//
//   csv_convert_bench PROGRAM_FOLDER CODE LANGUAGE SOURCE DESTINATION [EXPORT]
//
// CODE is the build ("4537"), LANGUAGE the QueryInfo character ('0' Latin, '1'
// Japanese, '2' Chinese), EXPORT one of the narrow conversion exports
// (CnvBinToTq3, CnvBmpToTq3, CnvLyfToTq3 ...). Exits 0 when the conversion
// succeeded, 1 when it failed (its last error on standard error), 2 on a usage or
// loading fault.
#include "converter/api/ConverterExports.h"
#include "platform/process/SharedLibrary.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if ((argc != 6 && argc != 7) || argv[3][0] == '\0') {
        std::fprintf(stderr, "usage: %s PROGRAM_FOLDER CODE LANGUAGE SOURCE DESTINATION [EXPORT]\n", argv[0]);
        return 2;
    }
    const std::string library = std::string(argv[1]) + "/ConvertDlls/qtrn" + argv[2] + ".so";
    platform::SharedLibrary build(library);
    if (!build.IsLoaded()) {
        std::fprintf(stderr, "%s: %s\n", library.c_str(), build.Cause().c_str());
        return 2;
    }
    PfnInitialize initialize = nullptr;
    PfnQueryInfo queryInfo = nullptr;
    PfnConvert convert = nullptr;
    PfnMvGetLastError lastError = nullptr;
    build.Bind("Initialize", initialize);
    build.Bind("QueryInfo", queryInfo);
    build.Bind(argc == 7 ? argv[6] : "CnvCsvToTq3", convert);
    build.Bind("MvGetLastError", lastError);
    if (!build.Missing().empty()) {
        std::fprintf(stderr, "%s: %s\n", library.c_str(), build.Cause().c_str());
        return 2;
    }
    int status = 0;
    if (initialize(argv[2]) != 1 || queryInfo(6, argv[3][0], 0) != 1) {
        std::fprintf(stderr, "the build did not initialise\n");
        status = 1;
    } else if (convert(argv[4], argv[5]) != 1) {
        std::fprintf(stderr, "the conversion failed with last error %d\n", lastError());
        status = 1;
    }
    return status;
}
