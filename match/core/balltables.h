// The ball tables: the kick solvers' inverse of the horizontal flight.
// Per flight of n ticks, the launch speed per unit of distance (distance
// table) and the heading drift per unit of curl (curl table), both 16-bit
// fractions of 65536; and 600 lob records keyed by the tick a lob launched
// at horizontal speed 12 settles on the ground.
//
// The image is 13920 bytes, little-endian, field by field: 480 distance
// entries, 480 curl entries, 600 records of {int32 settle tick, float
// vertical speed, float distance at speed 12, float curled distance, float
// curled drift}. "balltab.bin" serves every weather but rain,
// "balltabr.bin" rain; tools/balltabgen writes both from the shipped keys.
//
// Nothing here allocates; main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int BALL_TABLE_TICKS = 480;
constexpr int BALL_LOB_RECORDS = 600;
constexpr size_t BALL_TABLE_BYTES = 13920;
constexpr float BALL_LOB_CURL = -0.1373291015625f;

struct BallLobRecord {
  int32_t settleTick;  // -1 empty
  float verticalSpeed;
  float distance;       // at speed 12, flight tick n
  float curlDistance;   // the same flight curled
  float curlDrift;      // its heading drift, turns
};

struct BallTables {
  uint16_t distance[BALL_TABLE_TICKS];
  uint16_t curl[BALL_TABLE_TICKS];
  BallLobRecord lob[BALL_LOB_RECORDS];
};

// The tables the solvers read, and the weather they were loaded for (-1
// none, or built in memory).
extern BallTables BALL_tables;
extern int BALL_tablesWeather;

// Reads an image: false (and `out` untouched) unless it holds at least
// 13920 bytes and passes the check: finite floats, settle ticks -1 or their
// index, launch speeds 1 to 6, a distance table that never rises.
bool BALL_readTables(const uint8_t* data, size_t size, BallTables* out);
void BALL_writeTables(const BallTables& tables, uint8_t* out);  // 13920 bytes
// The three builders from the ball's current drag, gravity and weather set,
// on a private flight record: the live ball, the match random and the
// stadium are untouched.
void BALL_buildTables(BallTables* out);
void BALL_buildTables();
// Match start: the goal-net bounds, then the tables for "OPTIONS/WEATHER"
// (built when "REBUILD_BALL_TABLES" is set, else loaded unless already
// loaded for that weather).
void BALL_calculateTables();
// Before the first half: waits for a requested file; a missing, short or
// failing one is reported on one alert line and the tables are built.
void BALL_finishTableLoad();
const char* BALL_tableFileName(int weather);
