// mkd88bench FILE [DISKS [FILES]]: writes a D88 image of full data disks
// (64 by default) whose files cover each disk: one file over the sectors
// before the directory and FILES (10 by default) over the rest.
#include <cstdio>
#include <cstdlib>

#include "datadisk.h"
#include "files.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mkd88bench FILE [DISKS]\n");
        return 2;
    }
    const int diskCount = argc > 2 ? std::atoi(argv[2]) : 64;
    if (diskCount < 1 || diskCount > 64 || (argc > 3 && (std::atoi(argv[3]) < 1 || std::atoi(argv[3]) > 99))) {
        std::fprintf(stderr, "mkd88bench: 1 to 64 disks of 1 to 99 files\n");
        return 2;
    }
    std::vector<fixtures::D88Disk> disks;
    for (int d = 0; d < diskCount; ++d) {
        fixtures::DataDisk layout;
        auto name = [&](int k) {
            return std::string{static_cast<char>('A' + d % 26), static_cast<char>('A' + d / 26),
                               static_cast<char>('0' + k / 10), static_cast<char>('0' + k % 10)};
        };
        layout.files.push_back({name(0), 0, 5, fixtures::randomBytes(6 * 512, 1000 + d)});
        const int first = 10, last = 1439, files = argc > 3 ? std::atoi(argv[3]) : 10;
        const int per = (last - first + 1) / files;
        for (int k = 0; k < files; ++k) {
            int start = first + k * per;
            int end = k == files - 1 ? last : start + per - 1;
            layout.files.push_back({name(k + 1), static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(end),
                                    fixtures::randomBytes((end - start + 1) * 512, d * 100 + k + 1)});
        }
        disks.push_back(fixtures::makeDataDisk(layout));
    }
    fixtures::writeFile(argv[1], fixtures::buildD88(disks));
    return 0;
}
