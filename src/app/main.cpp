/*
 * Runs the game with the parsed options, or exits with the parser's code.
 */
#include "app/game.h"
#include "app/options.h"

int main(int argc, char** argv) {
    ts::ParseResult r = ts::parseOptions(argc, argv);
    if (!r.options) return r.exitCode;
    return ts::runGame(*r.options);
}
