// Texts for seeded sweeps: a few pieces drawn at random and joined, so that
// drawn texts are often equal or differ only in letter case or accents.
#pragma once

#include <random>
#include <string>
#include <vector>

// Up to `most` pieces (none to `most`, evenly) drawn from `pieces` in turn.
inline std::string DrawPieces(std::mt19937& random, const std::vector<std::string>& pieces, int most)
{
    std::string text;
    for (int n = static_cast<int>(random() % static_cast<unsigned>(most + 1)); n > 0; --n)
        text += pieces[random() % pieces.size()];
    return text;
}
