// Build-time tool: writes a C++ source file that holds binary files as
// constant byte arrays.  Usage: embed OUT.cpp NAME FILE [NAME FILE ...]
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 4 || (argc - 2) % 2 != 0) {
        std::fprintf(stderr, "usage: embed OUT.cpp NAME FILE [NAME FILE ...]\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "// Generated at build time; do not edit.\n#include <cstddef>\n\n");
    for (int i = 2; i + 1 < argc; i += 2) {
        std::FILE* in = std::fopen(argv[i + 1], "rb");
        if (!in) {
            std::perror(argv[i + 1]);
            std::fclose(out);
            return 1;
        }
        std::vector<unsigned char> bytes;
        unsigned char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) bytes.insert(bytes.end(), buf, buf + n);
        std::fclose(in);
        std::fprintf(out, "extern const unsigned char %s[];\nextern const std::size_t %s_size;\n", argv[i], argv[i]);
        std::fprintf(out, "const std::size_t %s_size = %zu;\nalignas(4) const unsigned char %s[] = {", argv[i],
                     bytes.size(), argv[i]);
        for (size_t k = 0; k < bytes.size(); ++k) std::fprintf(out, "%s%u,", k % 24 ? "" : "\n", bytes[k]);
        std::fprintf(out, "\n};\n\n");
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
