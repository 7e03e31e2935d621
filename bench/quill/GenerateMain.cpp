// quill_generate FILE MESHES QUADS [MATERIALS]: writes a generated FBX 7.4 text file.
#include <cstdio>
#include <cstdlib>

#include "bench/quill/FbxGenerator.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: quill_generate FILE MESHES QUADS [MATERIALS]\n");
        return 2;
    }
    Quill::Bench::GridFile layout;
    // atoi turns text that is not a number into 0, which the check below rejects.
    layout.meshes = std::atoi(argv[2]);
    layout.quads = std::atoi(argv[3]);
    // Not checked here, since WriteGridFile raises values below 1 to 1.
    if (argc > 4) layout.materials = std::atoi(argv[4]);
    if (layout.meshes < 1 || layout.quads < 1) {
        std::fprintf(stderr, "MESHES and QUADS must be positive\n");
        return 2;
    }
    auto size = Quill::Bench::WriteGridFile(argv[1], layout);
    // A failed write exits with 1, while wrong arguments exit with 2.
    if (size == 0) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: %llu bytes\n", argv[1], static_cast<unsigned long long>(size));
    return 0;
}
