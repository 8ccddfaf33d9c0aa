// tarnwell: the command-line face of the picture model and the rate control.
//   tarnwell info FILE.bmp
//   tarnwell encode FILE.bmp -q QUALITY -o OUT.jpg
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/console_display.h"
#include "picture/bitmap_file.h"
#include "picture/image_information.h"
#include "picture/picture.h"

namespace tarnwell {
namespace {

constexpr int kUsageError = 2;

int Usage() {
    std::fprintf(stderr,
                 "usage: tarnwell info FILE.bmp\n"
                 "       tarnwell encode FILE.bmp -q QUALITY -o OUT.jpg\n");
    return kUsageError;
}

bool ParseInt(const char* text, int* value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
    *value = static_cast<int>(v);
    return true;
}

int Info(const std::vector<std::string>& args) {
    if (args.size() != 1) return Usage();
    ConsoleDisplay display;
    if (!IsAcceptableBitmapFile(args[0].c_str(), display)) return 1;
    Picture picture(args[0].c_str(), 15, display);
    std::printf("%s\n", ImageInformationText(picture.path, picture.infoHeader).c_str());
    return 0;
}

int Encode(const std::vector<std::string>& args) {
    std::string input, output;
    int quality = -1;
    bool haveQuality = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-q" && i + 1 < args.size()) {
            if (!ParseInt(args[++i].c_str(), &quality) || quality < 0 || quality > 100) return Usage();
            haveQuality = true;
        } else if (args[i] == "-o" && i + 1 < args.size()) {
            output = args[++i];
        } else if (input.empty() && !args[i].empty() && args[i][0] != '-') {
            input = args[i];
        } else {
            return Usage();
        }
    }
    if (input.empty() || output.empty() || !haveQuality) return Usage();
    ConsoleDisplay display;
    if (!IsAcceptableBitmapFile(input.c_str(), display)) return 1;
    Picture picture(input.c_str(), 15, display);
    if (!picture.HasPixels()) {
        std::fprintf(stderr, "The file %s could not be loaded: only 8, 16 and 24-bit pictures can be read\n",
                     input.c_str());
        return 1;
    }
    int size = -1;
    picture.EncodePicture(quality, size, output.c_str());
    if (size < 0) {
        std::fprintf(stderr, "%s: %s\n", output.c_str(),
                     picture.bytesPerPixel == 2 ? "16-bit pictures cannot be coded" : "the file could not be written");
        return 1;
    }
    std::printf("%d bytes written to %s (quality %d)\n", size, output.c_str(), quality);
    return 0;
}

}  // namespace
}  // namespace tarnwell

int main(int argc, char** argv) {
    if (argc < 2) return tarnwell::Usage();
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "info") return tarnwell::Info(args);
    if (command == "encode") return tarnwell::Encode(args);
    return tarnwell::Usage();
}
