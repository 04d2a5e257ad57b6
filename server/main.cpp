// cubematch-scores: the game's world score server (server/scores).
#include "server/scores/Program.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    return scores::runProgram(std::vector<std::string>(argv + 1, argv + argc));
}
