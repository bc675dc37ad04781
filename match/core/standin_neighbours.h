// The neighbour search of the off-ball runs and marking module, which the
// body separation and the referee's restart search call.
//
// Stand-in until that module lands, with its rule: every player in play of
// both teams, other than the body's own, whose squared planar distance to
// the body is below radius^2, in team and line-up order.
#pragma once

struct MatchPlayer;
class PlayerBody;

// No neighbour: the search answers this distance.
constexpr float PLAYER_NEIGHBOUR_LIMIT = 3.4028235e38f;

// Appends each neighbour at players[*count] (and his planar distance at
// distances[*count] when distances is not null) while *count is below
// capacity, and returns the nearest neighbour's distance (the limit when
// there is none).
float PLAYER_findNeighbours(const PlayerBody* body, float radius, MatchPlayer** players, float* distances,
                            int* count, int capacity);
