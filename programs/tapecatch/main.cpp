// tapecatch: the data collector's front end over the collector engine (see Program.h and MainModule.h).
#include "programs/tapecatch/EngineCollector.h"
#include "programs/tapecatch/Program.h"

int main(int argc, char** argv) {
    return tapecatch::runProgram(argc, argv, [] { return tapecatch::createEngineCollector(); });
}
