// arena: the reference host. Verbs are added as the host grows.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: arena VERB ...\n");
        return 2;
    }
    std::fprintf(stderr, "arena: unknown verb '%s'\n", argv[1]);
    return 2;
}
