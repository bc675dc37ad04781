// The pitch: one record that every match module measures the pitch by, the
// FIELD_ tests over it, and the stadium's solid surroundings.
//
// Units are the match's: 48 a yard, x across the pitch, y up, z along it,
// the goals at z = -hl (end 0) and z = +hl (end 1). The record is filled
// once per match phase from the pitch width and length; every other value
// is a fixed size of the laws' markings or derived from those two.
//
// Stadium collision geometry comes from "coll%i.bin" by stadium index,
// little-endian:
//   0   8 bytes  not read
//   8   int32    object count N
//   12  N objects, each a 32-byte header followed by its arrays:
//       0   6 floats  bounding box min x, y, z, max x, y, z
//       24  uint16    vertex count V, normal count M, face count F,
//                     pair count K
//       32  V x 3 floats vertices, M x 3 floats face normals,
//           F x 4 uint16 faces {normal, vertex a, vertex b, vertex c},
//           K x 2 uint16 vertex pairs (kept, not used by the match)
// The reader checks every count against the image and every face index
// against V and M; a file that fails is refused with a print and the
// stadium stays empty, as it does when the file is missing. From the
// objects that reach below 32 units it derives the ground-level edges that
// keep players off the stands and hoardings. The file arrives through the
// asynchronous loader after FIELD_init; FIELD_finishCollisionLoad waits for
// it so that every run of a match starts with the same geometry.
//
// Main thread only. Nothing here allocates after the geometry is loaded.
#pragma once

#include <cstdint>

#include "platform/math.h"

struct PitchRecord {
  float width;                 // "FIELD_WIDTH"
  float length;                // "FIELD_LENGTH"
  float penaltyAreaWidth;      // 2112
  float penaltyAreaDepth;      // 864
  float penaltySpotDistance;   // 576
  float goalAreaWidth;         // 960
  float goalAreaDepth;         // 288
  float goalHeight;            // 136.96, to the underside of the crossbar
  float goalWidth;             // 402.816, between the post centres
  float netDepthGround;        // 120
  float netDepthCrossbar;      // 120
  float postThickness;         // 9.6
  float crossbarThickness;     // 9.6
  float centreCircleRadius;    // 480
  float value64;               // 64, for the modules that read it
  float surroundsLength;       // length + 2592
  float surroundsWidth;        // width + 2112
  float halfWidth;             // hw
  float halfLength;            // hl
  float penaltyAreaHalfWidth;  // 1056
  float penaltyAreaLine;       // hl - 864
  float goalAreaHalfWidth;     // 480
  float halfGoalWidth;         // 201.408, the post x
  float halfSurroundsWidth;
  float halfSurroundsLength;
  float goalAreaLine;  // hl - 288
  MathVec3 centreSpot;
  MathVec3 penaltySpots[2];  // by end: (0, 0, -(hl - 576)), (0, 0, hl - 576)
  // (hw + 720, 0, -80), (hw + 720, 0, 80), (hw - 480, 0, -112),
  // (hw - 480, 0, 112); set only while benchPointsEnabled is non-zero.
  MathVec3 benchPoints[4];
  float benchPointsEnabled;
  float goalLines[2];            // -hl, hl
  float defensiveThirdLines[2];  // -length / 6, length / 6
  float inverseHalfLength;
  // width * 0.2, length * 0.2, width / 4, length / 4, width / 3, length / 3
  float fractions[6];
  float value432;           // 432, for the modules that read it
  MathVec3 endPoints[2];    // (0, 0, -hl), (0, 0, hl)
};

// The record every match module reads.
extern PitchRecord FIELD_pitch;

// ---- set-up ----------------------------------------------------------------
// Zeroes the record and enables the bench points: the AI init's first step
// for the pitch, before FIELD_init.
void FIELD_clearRecord();
// Fills the record from the pitch size (the bench points only while they
// are enabled), drops any geometry of an earlier match and requests
// "coll<stadium>.bin" from the asynchronous loader (tag "AI", priority 10,
// flags 0x100). Without a loader, or when the request is not taken, it
// prints why and the stadium stays empty.
void FIELD_init(float width, float length, int stadium);
// The AI init's pitch step in one call: FIELD_clearRecord, then FIELD_init
// with the float settings "FIELD_WIDTH" and "FIELD_LENGTH".
void FIELD_setUp(int stadium);
// Runs the loader's batch until the requested collision file has arrived
// and been parsed (or failed). The match start calls it before the first
// tick; nothing happens when no load is pending.
void FIELD_finishCollisionLoad();
// True while the requested collision file has not arrived.
bool FIELD_isCollisionLoadPending();

// ---- tests over the pitch --------------------------------------------------
// (+-(480 - 16), 0, +-(hl - 288 + 32)) and (+-(hw - 38), 0, +-(hl - 16)),
// signs of the reference point's x and z (0 counts as positive).
void FIELD_getGoalKickSpot(const MathVec3& reference, MathVec3* out);
void FIELD_getCornerSpot(const MathVec3& reference, MathVec3* out);
// |z| > hl - 864 and |x| < 1056 (either end, no goal-line bound).
bool FIELD_isInPenaltyArea(const MathVec3& point);
// |x| <= 480 and hl - 288 <= |z| < hl: the goal line itself is outside.
bool FIELD_isInGoalArea(const MathVec3& point);
// End 1 is the +z end, anything else the -z end; the lines and the goal
// line count as inside.
bool FIELD_isInPenaltyAreaAtEnd(int end, const MathVec3& point);
bool FIELD_isInGoalAreaAtEnd(int end, const MathVec3& point);
// x into +-(hw - 16), z into +-(hl - 16).
void FIELD_clampToPitch(MathVec3* point);
// |x| <= hw and |z| <= hl.
bool FIELD_isOnPitch(const MathVec3& point);
// Planar distance to the nearest point of the goal mouth on the goal line
// of the point's half (z > 0: +hl, else -hl).
float FIELD_distanceToGoalMouth(const MathVec3& point);
// min(hw - |x|, hl - |z|): the distance inside the nearer line, negative
// (the larger overshoot) outside.
float FIELD_distanceToBoundary(const MathVec3& point);
// Moves a restart target so that a player at `from` does not walk into the
// penalty area at `end` (1: +z, else -z); acts only when `from` is within
// 144 of the area's line and in the ball's half (ball or from on z = 0
// counts as either). The ball's position comes from BALL_getState.
void FIELD_keepTargetOutOfPenaltyArea(int end, const MathVec3& from, MathVec3* target);

// ---- stadium collision -----------------------------------------------------
struct CollisionObject {
  float box[6];  // min x, y, z, max x, y, z as the file gives them
  uint16_t vertexCount, normalCount, faceCount, pairCount;
  MathVec3* vertices;
  MathVec3* normals;
  uint16_t (*faces)[4];  // {normal, a, b, c}
  uint16_t (*pairs)[2];
};

struct EnvironmentSegment {
  MathVec3 a, b;
};
static_assert(sizeof(EnvironmentSegment) == 24);

struct CollisionGeometry {
  int objectCount;
  CollisionObject* objects;  // "AI::FIELD_initCollisionGeometry:COLLISION_OBJECT_DEF"
  int segmentCount;
  EnvironmentSegment* segments;  // "AI::EnvironmentCollision"
  // Room for each goal's net and posts as players meet them; nothing fills
  // them, so they lie at the centre spot and push nobody near a goal.
  EnvironmentSegment nets[2][3];
  EnvironmentSegment posts[2][4];
};
const CollisionGeometry& FIELD_getCollisionGeometry();

// Parses a collision image (null: nothing), replacing the current geometry,
// and builds the ground-level segments. A malformed image is refused with a
// print naming the fault and leaves the stadium empty; false then. The
// image stays the caller's.
bool FIELD_initCollisionGeometry(const void* image, uint32_t bytes);
// Frees the segments, every object's arrays and the object table; a load
// still on its way is dropped when it arrives. Called at AI exit.
void FIELD_releaseCollisionGeometry();

// The first time t in [0, 1) at which a ball of the radius moving from
// `previous` to `position` (both the point under its centre) meets a
// stadium face, with the face normal it met (turned toward the ball) in
// *normal; -1 for no hit or no move.
float FIELD_collideBall(const MathVec3& previous, const MathVec3& position, float radius, MathVec3* normal);

// Keeps one player's body off the stadium: a goalkeeper holding the ball in
// the penalty area at his goal's end is kept 8 from that goal's posts
// (keeperGoal 0: -z goal, 1: +z goal; -1 for every other player); anybody
// within 48 of a touch or goal line, while no presentation script runs, is
// kept 48 from the net segments near a goal, else from every ground-level
// stadium edge. Moves *position in the ground plane; does nothing before
// the stadium has segments.
void AI_pushPlayerFromEnvironment(MathVec3* position, int keeperGoal);
