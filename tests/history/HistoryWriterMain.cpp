// Appends many history lines from one process, for the test of two writers at once:
// kestrix-history-writer FOLDER WRITER COUNT PAD_BYTES
#include <cstdio>
#include <cstdlib>
#include <string>

#include "history/FlatJson.h"
#include "history/HistoryStore.h"

// Each run id is WRITER-i, so lines from concurrent writers never share a run, and PAD_BYTES of
// 'p' lengthen every line. The exit code is 2 on wrong usage, 1 at the first failed Append, and 0
// otherwise.
int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: kestrix-history-writer FOLDER WRITER COUNT PAD_BYTES\n");
        return 2;
    }
    CHistoryStore store(argv[1]);
    const std::string writer = argv[2];
    // strtol yields 0 for text that is no number, so a bad COUNT writes nothing and still exits 0.
    const long count = std::strtol(argv[3], nullptr, 10);
    const std::string pad(static_cast<size_t>(std::strtol(argv[4], nullptr, 10)), 'p');
    for (long i = 0; i < count; ++i) {
        const std::string line = CJsonLine()
                                     .Add("run", writer + "-" + std::to_string(i))
                                     .Add("event", "begin")
                                     .Add("writer", writer)
                                     .Add("sequence", int64_t{i})
                                     .Add("pad", pad)
                                     .Text();
        if (!store.Append(line)) {
            return 1;
        }
    }
    return 0;
}
