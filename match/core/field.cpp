// The pitch record, the FIELD_ tests and the stadium's collision geometry.
#include "match/core/field.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "match/core/ballstate.h"
#include "match/core/matchapi.h"
#include "platform/asynchloader.h"
#include "platform/byteorder.h"
#include "platform/memory.h"
#include "platform/print.h"
#include "platform/settings.h"
#include "presentation/standin_presentation.h"

// FIELD_init fills this record and the tests below only read it. Derived values such as halfLength
// and penaltyAreaLine are worked out there, so changing width or length alone leaves them stale.
// The origin is the centre spot, x runs across the pitch and z along it; end 0 is at negative z,
// end 1 at positive z.
PitchRecord FIELD_pitch;

namespace {

// Sizes of the laws' markings and of the goal frame.
constexpr float kPenaltyAreaWidth = 2112.0f;
constexpr float kPenaltyAreaDepth = 864.0f;
constexpr float kPenaltySpotDistance = 576.0f;
constexpr float kGoalAreaWidth = 960.0f;
constexpr float kGoalAreaDepth = 288.0f;
constexpr float kGoalHeight = 136.96f;
constexpr float kGoalWidth = 402.816f;
constexpr float kNetDepth = 120.0f;
constexpr float kFrameThickness = 9.6f;
constexpr float kCentreCircleRadius = 480.0f;

// Edges below this height keep players off; higher ones only stop the ball.
constexpr float kGroundLevel = 32.0f;
constexpr float kEnvironmentReach = 48.0f;
constexpr float kPostReach = 8.0f;
constexpr float kEnvironmentRange = 13000.0f;

// The loader's terms for the collision file.
constexpr const char* kLoadTag = "AI";
constexpr int kLoadPriority = 10;
constexpr uint32_t kLoadFlags = 0x100;

constexpr const char* kObjectTag = "AI::FIELD_initCollisionGeometry:COLLISION_OBJECT_DEF";
constexpr const char* kArrayTag = "AI::BALL_loadCollisionGeometry";
constexpr const char* kSegmentTag = "AI::EnvironmentCollision";

// The image is a 12-byte header with the object count at byte 8, then for each object a 32-byte
// header (six box floats, four 16-bit counts) followed directly by its vertices, normals, faces
// and pairs.
constexpr uint32_t kFileHeader = 12;
constexpr uint32_t kObjectHeader = 32;

CollisionGeometry g_geometry{};
// Each request carries the generation it was made in; a file that arrives
// after its match was released (or replaced) is dropped.
uintptr_t g_generation = 0;
bool g_pending = false;
char g_pendingName[32] = "";

// Zero counts as positive, so a reference point on a centre line picks the positive side instead
// of collapsing the result to the middle.
float Sign(float v) { return v < 0.0f ? -1.0f : 1.0f; }

// ---- reading the image -----------------------------------------------------

struct ObjectCounts {
  uint16_t vertices, normals, faces, pairs;
  // A vertex or normal takes 12 bytes, a face 8 (four 16-bit indices), a pair 4. For instance 8
  // vertices, 6 normals and 12 faces need 96 + 72 + 96 = 264 bytes, in the file and in memory
  // alike.
  size_t ArrayBytes() const {
    return size_t{vertices} * 12 + size_t{normals} * 12 + size_t{faces} * 8 + size_t{pairs} * 4;
  }
};

ObjectCounts CountsAt(const uint8_t* header) {
  return {BYTES_getle16(header + 24), BYTES_getle16(header + 26), BYTES_getle16(header + 28), BYTES_getle16(header + 30)};
}

bool Refuse(const char* format, int a, int b = 0, int c = 0) {
  char why[160];
  std::snprintf(why, sizeof why, format, a, b, c);
  PRINT_alert("FIELD_initCollisionGeometry - COLLISION FILE REFUSED: %s; the stadium stays empty\n", why);
  return false;
}

bool AllFinite(const uint8_t* p, size_t floats) {
  for (size_t i = 0; i < floats; ++i)
    if (!std::isfinite(BYTES_getlefloat(p + i * 4))) return false;
  return true;
}

// Every count, index and value of the image, before anything is allocated.
bool Validate(const uint8_t* image, uint32_t bytes) {
  if (bytes < kFileHeader) return Refuse("%d bytes hold no object count", static_cast<int>(bytes));
  const int32_t count = static_cast<int32_t>(BYTES_getle32(image + 8));
  // Dividing the space left, rather than multiplying the count, keeps a huge count from
  // overflowing. A 108-byte image has room for (108 - 12) / 32 = 3 headers.
  if (count < 0 || static_cast<uint32_t>(count) > (bytes - kFileHeader) / kObjectHeader)
    return Refuse("object count %d does not fit in %d bytes", count, static_cast<int>(bytes));
  uint32_t at = kFileHeader;
  for (int i = 0; i < count; ++i) {
    if (bytes - at < kObjectHeader) return Refuse("object %d: header past the end at %d", i, static_cast<int>(at));
    const uint8_t* header = image + at;
    const ObjectCounts n = CountsAt(header);
    at += kObjectHeader;
    if (n.ArrayBytes() > bytes - at)
      return Refuse("object %d: its counts need %d bytes, %d left", i, static_cast<int>(n.ArrayBytes()),
                    static_cast<int>(bytes - at));
    if (!AllFinite(header, 6) || !AllFinite(image + at, (size_t{n.vertices} + n.normals) * 3))
      return Refuse("object %d: a box, vertex or normal value is not a finite number", i);
    const uint8_t* faces = image + at + (size_t{n.vertices} + n.normals) * 12;
    for (int f = 0; f < n.faces; ++f) {
      const uint8_t* face = faces + f * 8;
      // A face's first index names its normal, the other three its corners. FaceHit and
      // ForEachGroundEdge use them without a further check.
      if (BYTES_getle16(face) >= n.normals || BYTES_getle16(face + 2) >= n.vertices || BYTES_getle16(face + 4) >= n.vertices ||
          BYTES_getle16(face + 6) >= n.vertices)
        return Refuse("object %d face %d: an index past the object's %d vertices or its normals", i, f, n.vertices);
    }
    at += static_cast<uint32_t>(n.ArrayBytes());
  }
  if (at != bytes) return Refuse("%d bytes follow the last object", static_cast<int>(bytes - at));
  return true;
}

void ReadVectors(const uint8_t* p, int n, MathVec3* out) {
  for (int i = 0; i < n; ++i, p += 12) out[i] = {BYTES_getlefloat(p), BYTES_getlefloat(p + 4), BYTES_getlefloat(p + 8)};
}

// Copies a validated image into tagged blocks; false when memory runs out.
bool CopyObjects(const uint8_t* image) {
  const int count = static_cast<int32_t>(BYTES_getle32(image + 8));
  if (count == 0) return true;
  auto* objects = static_cast<CollisionObject*>(MEM_alloc(kObjectTag, sizeof(CollisionObject) * count, 0));
  if (!objects) return false;
  // Zeroing lets a release work at any point of the loop below: objects not reached yet have null
  // vertices. The geometry is published before the arrays are allocated for the same reason, so
  // the caller can undo a half-finished copy.
  std::memset(objects, 0, sizeof(CollisionObject) * count);
  g_geometry.objects = objects;
  g_geometry.objectCount = count;
  const uint8_t* p = image + kFileHeader;
  for (int i = 0; i < count; ++i) {
    CollisionObject& o = objects[i];
    const ObjectCounts n = CountsAt(p);
    for (int k = 0; k < 6; ++k) o.box[k] = BYTES_getlefloat(p + k * 4);
    o.vertexCount = n.vertices;
    o.normalCount = n.normals;
    o.faceCount = n.faces;
    o.pairCount = n.pairs;
    p += kObjectHeader;
    if (n.ArrayBytes() == 0) continue;
    // One block per object: the float arrays first, then the index arrays.
    auto* block = static_cast<uint8_t*>(MEM_alloc(kArrayTag, n.ArrayBytes(), 0));
    if (!block) return false;
    // The floats come before the 16-bit indices, so each array starts aligned without padding.
    // vertices is also the block's address, even with a count of 0, and is the one pointer that
    // gets freed.
    o.vertices = reinterpret_cast<MathVec3*>(block);
    o.normals = o.vertices + n.vertices;
    o.faces = reinterpret_cast<uint16_t(*)[4]>(o.normals + n.normals);
    o.pairs = reinterpret_cast<uint16_t(*)[2]>(o.faces + n.faces);
    ReadVectors(p, n.vertices, o.vertices);
    p += size_t{n.vertices} * 12;
    ReadVectors(p, n.normals, o.normals);
    p += size_t{n.normals} * 12;
    for (int f = 0; f < n.faces; ++f, p += 8)
      for (int k = 0; k < 4; ++k) o.faces[f][k] = BYTES_getle16(p + k * 2);
    for (int f = 0; f < n.pairs; ++f, p += 4)
      for (int k = 0; k < 2; ++k) o.pairs[f][k] = BYTES_getle16(p + k * 2);
  }
  return true;
}

bool AtGroundLevel(const CollisionObject& o) { return o.box[1] < kGroundLevel || o.box[4] < kGroundLevel; }

// Calls add(a, b) for every ground-level edge: of each face of an object
// that reaches below ground level, edges (a, b) and (b, c) when both of
// their ends do.
template <typename Add>
void ForEachGroundEdge(Add add) {
  // BuildSegments runs this twice, to count and to fill, and relies on both runs giving the same
  // edges in the same order. An edge that two faces list is passed once for each.
  for (int i = 0; i < g_geometry.objectCount; ++i) {
    const CollisionObject& o = g_geometry.objects[i];
    if (!AtGroundLevel(o)) continue;
    for (int f = 0; f < o.faceCount; ++f) {
      const MathVec3& a = o.vertices[o.faces[f][1]];
      const MathVec3& b = o.vertices[o.faces[f][2]];
      const MathVec3& c = o.vertices[o.faces[f][3]];
      if (a.y < kGroundLevel && b.y < kGroundLevel) add(a, b);
      if (b.y < kGroundLevel && c.y < kGroundLevel) add(b, c);
    }
  }
}

void BuildSegments() {
  int count = 0;
  ForEachGroundEdge([&](const MathVec3&, const MathVec3&) { ++count; });
  if (count == 0) return;
  auto* segments = static_cast<EnvironmentSegment*>(MEM_alloc(kSegmentTag, sizeof(EnvironmentSegment) * count, 0));
  if (!segments) {
    PRINT_alert("FIELD_initCollisionGeometry - NO MEMORY FOR %d ENVIRONMENT SEGMENTS; players are not kept off\n",
                count);
    return;
  }
  int n = 0;
  ForEachGroundEdge([&](const MathVec3& a, const MathVec3& b) { segments[n++] = {a, b}; });
  // Published only once filled; after a failed allocation the count stays 0 and
  // AI_pushPlayerFromEnvironment returns at once.
  g_geometry.segments = segments;
  g_geometry.segmentCount = count;
}

void OnCollisionLoaded(void* data, uint32_t bytes, int32_t, uintptr_t generation) {
  // A request carries the generation current when it was made, and every release advances it, so a
  // file from an earlier set-up fails this test. Null data still goes through
  // FIELD_initCollisionGeometry, which leaves the stadium empty. The file is handed back below
  // whether it was used or dropped.
  if (generation == g_generation) {
    g_pending = false;
    if (!data) PRINT_alert("FIELD_init - %s NOT LOADED; the stadium stays empty\n", g_pendingName);
    FIELD_initCollisionGeometry(data, bytes);
  }
  if (data && AsynchLoader::Instance()) AsynchLoader::Instance()->ReleaseFile(data);
}

// ---- ball against faces ----------------------------------------------------
MathVec3 Sub(const MathVec3& a, const MathVec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(const MathVec3& a, const MathVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Whether h lies on triangle abc: the two barycentric weights scaled by the
// squared area (so no division), each at least -0.01 and together at most
// 1.01 times that area. A face with no area is never hit.
bool InTriangle(const MathVec3& a, const MathVec3& b, const MathVec3& c, const MathVec3& h) {
  const MathVec3 e0 = Sub(b, a), e1 = Sub(c, a), w = Sub(h, a);
  const float d00 = Dot(e0, e0), d01 = Dot(e0, e1), d11 = Dot(e1, e1);
  const float d20 = Dot(w, e0), d21 = Dot(w, e1);
  // The squared area of the parallelogram on e0 and e1; v weighs corner b and u corner c. With a
  // at the origin, b 10 along x, c 10 along z and h at (2, 0, 3), area is 10000, v 2000 and u
  // 3000: inside. At (6, 0, 6) both are 6000 and their sum passes 10100: outside.
  const float area = d00 * d11 - d01 * d01;
  if (!(area > 0.0f)) return false;
  const float v = d11 * d20 - d01 * d21;
  const float u = d00 * d21 - d01 * d20;
  return v >= -0.01f && u >= -0.01f && v + u <= 1.01f * area;
}

// The face's hit time along q -> q + d for the sphere's point facing it,
// or -1.
float FaceHit(const CollisionObject& o, int f, const MathVec3& n, const MathVec3& q, const MathVec3& d, float r) {
  const float along = Dot(d, n);
  if (!(along < 0.0f)) return -1.0f;
  const MathVec3& a = o.vertices[o.faces[f][1]];
  // s is the sphere's point facing the plane, which takes a unit normal. For a floor at height 0,
  // a centre at 10, radius 4 and a fall of 12, s starts at 6 and t is -6 / -12 = 0.5.
  const MathVec3 s = {q.x - r * n.x, q.y - r * n.y, q.z - r * n.z};
  const float t = Dot(Sub(a, s), n) / along;
  // A touch at the very start counts, one at the very end does not. A negative t means the point
  // is already behind the plane.
  if (!(t >= 0.0f && t < 1.0f)) return -1.0f;
  const MathVec3 h = {s.x + t * d.x, s.y + t * d.y, s.z + t * d.z};
  return InTriangle(a, o.vertices[o.faces[f][2]], o.vertices[o.faces[f][3]], h) ? t : -1.0f;
}

bool TouchesBox(const CollisionObject& o, const MathVec3& q, const MathVec3& p, float r) {
  const float lo[3] = {std::fmin(q.x, p.x) - r, std::fmin(q.y, p.y) - r, std::fmin(q.z, p.z) - r};
  const float hi[3] = {std::fmax(q.x, p.x) + r, std::fmax(q.y, p.y) + r, std::fmax(q.z, p.z) + r};
  for (int k = 0; k < 3; ++k)
    if (hi[k] < o.box[k] || lo[k] > o.box[k + 3]) return false;
  return true;
}

// ---- players against segments ----------------------------------------------
void PushFrom(const EnvironmentSegment& s, float reach, MathVec3* body) {
  const MathVec3 ab = Sub(s.b, s.a);
  const float span = Dot(ab, ab);
  // t is the nearest point's place along the segment, 0 at a and 1 at b. A segment of no length
  // acts as the single point a.
  float t = span > 0.0f ? Dot(Sub(*body, s.a), ab) / span : 0.0f;
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  // The nearest point's height plays no part: bodies are pushed over the
  // ground.
  const float nx = s.a.x + t * ab.x, nz = s.a.z + t * ab.z;
  const float dx = body->x - nx, dz = body->z - nz;
  const float distance = std::sqrt(dx * dx + dz * dz);
  // At distance zero there is no direction to push in, so the body stays.
  if (!(distance > 0.0f) || distance > reach) return;
  // Sets the body exactly reach away on the side it is already on: 12 units off with a reach of 48
  // gives a scale of 4.
  const float scale = reach / distance;
  body->x = nx + dx * scale;
  body->z = nz + dz * scale;
}

void PushFromAll(const EnvironmentSegment* segments, int count, float reach, MathVec3* body) {
  for (int i = 0; i < count; ++i) PushFrom(segments[i], reach, body);
}

}  // namespace

// ---- set-up ----------------------------------------------------------------
void FIELD_clearRecord() {
  FIELD_pitch = PitchRecord{};
  // FIELD_init writes the bench points only while this is non-zero, so the clear has to come
  // before it.
  FIELD_pitch.benchPointsEnabled = 1.0f;
}

void FIELD_init(float width, float length, int stadium) {
  PitchRecord& p = FIELD_pitch;
  // Lines measured from an end start from hl. A length of 5000 gives hl 2500, the penalty area
  // line at 2500 - 864 = 1636, the goal area line at 2212 and the penalty spots at z -1924 and
  // 1924.
  const float hw = width / 2.0f, hl = length / 2.0f;
  p.width = width;
  p.length = length;
  p.penaltyAreaWidth = kPenaltyAreaWidth;
  p.penaltyAreaDepth = kPenaltyAreaDepth;
  p.penaltySpotDistance = kPenaltySpotDistance;
  p.goalAreaWidth = kGoalAreaWidth;
  p.goalAreaDepth = kGoalAreaDepth;
  p.goalHeight = kGoalHeight;
  p.goalWidth = kGoalWidth;
  p.netDepthGround = kNetDepth;
  p.netDepthCrossbar = kNetDepth;
  p.postThickness = kFrameThickness;
  p.crossbarThickness = kFrameThickness;
  p.centreCircleRadius = kCentreCircleRadius;
  p.value64 = 64.0f;
  p.surroundsLength = length + 2592.0f;
  p.surroundsWidth = width + 2112.0f;
  p.halfWidth = hw;
  p.halfLength = hl;
  p.penaltyAreaHalfWidth = kPenaltyAreaWidth / 2.0f;
  p.penaltyAreaLine = hl - kPenaltyAreaDepth;
  p.goalAreaHalfWidth = kGoalAreaWidth / 2.0f;
  p.halfGoalWidth = kGoalWidth / 2.0f;
  p.halfSurroundsWidth = p.surroundsWidth / 2.0f;
  p.halfSurroundsLength = p.surroundsLength / 2.0f;
  p.goalAreaLine = hl - kGoalAreaDepth;
  p.centreSpot = {0.0f, 0.0f, 0.0f};
  p.penaltySpots[0] = {0.0f, 0.0f, -(hl - kPenaltySpotDistance)};
  p.penaltySpots[1] = {0.0f, 0.0f, hl - kPenaltySpotDistance};
  if (p.benchPointsEnabled != 0.0f) {
    p.benchPoints[0] = {hw + 720.0f, 0.0f, -80.0f};
    p.benchPoints[1] = {hw + 720.0f, 0.0f, 80.0f};
    p.benchPoints[2] = {hw - 480.0f, 0.0f, -112.0f};
    p.benchPoints[3] = {hw - 480.0f, 0.0f, 112.0f};
  }
  p.goalLines[0] = -hl;
  p.goalLines[1] = hl;
  // A sixth of the length on each side of the middle splits the pitch into equal thirds.
  p.defensiveThirdLines[0] = -length / 6.0f;
  p.defensiveThirdLines[1] = length / 6.0f;
  p.inverseHalfLength = 1.0f / hl;
  const float fractions[6] = {width * 0.2f, length * 0.2f, width / 4.0f, length / 4.0f, width / 3.0f, length / 3.0f};
  std::memcpy(p.fractions, fractions, sizeof fractions);
  p.value432 = 432.0f;
  p.endPoints[0] = {0.0f, 0.0f, -hl};
  p.endPoints[1] = {0.0f, 0.0f, hl};

  // A second match phase must not keep (or leak) the first one's stadium.
  FIELD_releaseCollisionGeometry();
  std::snprintf(g_pendingName, sizeof g_pendingName, "coll%i.bin", stadium);
  AsynchLoader* loader = AsynchLoader::Instance();
  // g_generation is read after the release above advanced it, so this request's file will match
  // and those of earlier requests will not.
  if (loader && loader->LoadFile(kLoadTag, g_pendingName, kLoadPriority, kLoadFlags, OnCollisionLoaded,
                                 g_generation, false) != 0) {
    g_pending = true;
    return;
  }
  PRINT_alert("FIELD_init - %s NOT REQUESTED (no loader or no free request); the stadium stays empty\n",
              g_pendingName);
}

void FIELD_setUp(int stadium) {
  FIELD_clearRecord();
  SettingsStore* settings = SettingsStore::Instance();
  FIELD_init(settings->GetFloat("FIELD_WIDTH"), settings->GetFloat("FIELD_LENGTH"), stadium);
}

void FIELD_finishCollisionLoad() {
  AsynchLoader* loader = AsynchLoader::Instance();
  if (g_pending && loader) loader->Flush(nullptr, true);
  if (!g_pending) return;
  // The batch ended without our file: count it missing rather than let the
  // geometry arrive in the middle of the match.
  PRINT_alert("FIELD_finishCollisionLoad - %s DID NOT ARRIVE; the stadium stays empty\n", g_pendingName);
  g_pending = false;
  // A file that turns up later now has an old generation: OnCollisionLoaded drops its contents but
  // still releases it.
  ++g_generation;
}

bool FIELD_isCollisionLoadPending() { return g_pending; }

// ---- tests over the pitch --------------------------------------------------
void FIELD_getGoalKickSpot(const MathVec3& reference, MathVec3* out) {
  // With a length of 5000 the spot is 464 across and 2500 - 288 + 32 = 2244 along: inside the goal
  // area, 16 from its side line and 32 from its front line.
  const PitchRecord& p = FIELD_pitch;
  *out = {Sign(reference.x) * (p.goalAreaHalfWidth - 16.0f), 0.0f,
          Sign(reference.z) * (p.halfLength - p.goalAreaDepth + 32.0f)};
}

void FIELD_getCornerSpot(const MathVec3& reference, MathVec3* out) {
  const PitchRecord& p = FIELD_pitch;
  *out = {Sign(reference.x) * (p.halfWidth - 38.0f), 0.0f, Sign(reference.z) * (p.halfLength - 16.0f)};
}

// Tests both ends at once, with the edges excluded. There is no outer limit on z, so a point
// behind the goal line within the area's width still counts, unlike in FIELD_isInPenaltyAreaAtEnd.
bool FIELD_isInPenaltyArea(const MathVec3& point) {
  return std::fabs(point.z) > FIELD_pitch.penaltyAreaLine && std::fabs(point.x) < FIELD_pitch.penaltyAreaHalfWidth;
}

bool FIELD_isInGoalArea(const MathVec3& point) {
  const float z = std::fabs(point.z);
  return std::fabs(point.x) <= FIELD_pitch.goalAreaHalfWidth && z >= FIELD_pitch.goalAreaLine &&
         z < FIELD_pitch.halfLength;
}

namespace {
// Edges count as inside, the goal line too. An end other than 1 means the negative z end.
bool InAreaAtEnd(int end, const MathVec3& point, float halfWidth, float line) {
  if (std::fabs(point.x) > halfWidth || std::fabs(point.z) > FIELD_pitch.halfLength) return false;
  return end == 1 ? point.z >= line : point.z <= -line;
}
}  // namespace

bool FIELD_isInPenaltyAreaAtEnd(int end, const MathVec3& point) {
  return InAreaAtEnd(end, point, FIELD_pitch.penaltyAreaHalfWidth, FIELD_pitch.penaltyAreaLine);
}

bool FIELD_isInGoalAreaAtEnd(int end, const MathVec3& point) {
  return InAreaAtEnd(end, point, FIELD_pitch.goalAreaHalfWidth, FIELD_pitch.goalAreaLine);
}

// Keeps the point 16 inside the lines and leaves its height alone. With a width of 3200, x ends up
// within -1584 to 1584.
void FIELD_clampToPitch(MathVec3* point) {
  const float x = FIELD_pitch.halfWidth - 16.0f, z = FIELD_pitch.halfLength - 16.0f;
  point->x = point->x < -x ? -x : (point->x > x ? x : point->x);
  point->z = point->z < -z ? -z : (point->z > z ? z : point->z);
}

bool FIELD_isOnPitch(const MathVec3& point) {
  return std::fabs(point.x) <= FIELD_pitch.halfWidth && std::fabs(point.z) <= FIELD_pitch.halfLength;
}

// Ground distance to the nearest point of the goal line between the posts, in the point's own
// half; a z of exactly 0 takes the negative end. A point 300 outside a post and 400 in front of
// the line is 500 away.
float FIELD_distanceToGoalMouth(const MathVec3& point) {
  const float post = FIELD_pitch.halfGoalWidth;
  const float line = point.z > 0.0f ? FIELD_pitch.halfLength : -FIELD_pitch.halfLength;
  const float x = point.x < -post ? -post : (point.x > post ? post : point.x);
  const float dx = point.x - x, dz = point.z - line;
  return std::sqrt(dx * dx + dz * dz);
}

float FIELD_distanceToBoundary(const MathVec3& point) {
  // Inside, the nearer line; outside one line, that overshoot; outside
  // both, the larger overshoot: the smaller difference every time.
  const float a = FIELD_pitch.halfWidth - std::fabs(point.x);
  // The result is positive inside, 0 on a line and negative outside. With half sizes 1600 and
  // 2500, x 1500 and z 0 give 100, while x 1700 and z 2550 give -100, the smaller of -100 and -50.
  const float b = FIELD_pitch.halfLength - std::fabs(point.z);
  return a < b ? a : b;
}

void FIELD_keepTargetOutOfPenaltyArea(int end, const MathVec3& from, MathVec3* target) {
  const PitchRecord& p = FIELD_pitch;
  const float ballZ = BALL_getState().position[2];
  // A start more than 144 in front of the area's line is left alone: with a length of 5000, any z
  // between -1492 and 1492.
  if (std::fabs(from.z) < p.penaltyAreaLine - 144.0f) return;
  const bool sameHalf = from.z == 0.0f || ballZ == 0.0f || (from.z > 0.0f) == (ballZ > 0.0f);
  if (!sameHalf) return;
  const float dx = target->x - from.x, dz = target->z - from.z;
  const float run = std::sqrt(dx * dx + dz * dz);
  // Looks 32 units ahead toward the target. When the target is nearer than that, the point looked
  // at lies past it; with no distance to run it is the start itself.
  const float step = run > 0.0f ? 32.0f / run : 0.0f;
  const float aheadX = from.x + dx * step, aheadZ = from.z + dz * step;
  if (!(std::fabs(aheadZ) > p.penaltyAreaLine - 32.0f && std::fabs(aheadX) < p.penaltyAreaHalfWidth + 32.0f)) return;
  // A start wider than the area moves the target out sideways, to 1056 + 32 = 1088 across, at
  // either end. A start within its width moves the target to 32 in front of the line, only at the
  // end asked for. The target's other coordinate is kept.
  if (std::fabs(from.x) >= p.penaltyAreaHalfWidth) {
    target->x = Sign(aheadX) * (p.penaltyAreaHalfWidth + 32.0f);
  } else if (end == 0 && aheadZ < 0.0f) {
    target->z = -(p.penaltyAreaLine - 32.0f);
  } else if (end == 1 && aheadZ > 0.0f) {
    target->z = p.penaltyAreaLine - 32.0f;
  }
}

// ---- stadium collision -----------------------------------------------------
const CollisionGeometry& FIELD_getCollisionGeometry() { return g_geometry; }

bool FIELD_initCollisionGeometry(const void* image, uint32_t bytes) {
  // Releasing first frees the old stadium and advances the generation, so a load still on its way
  // is dropped.
  FIELD_releaseCollisionGeometry();
  if (!image) return true;
  const auto* data = static_cast<const uint8_t*>(image);
  if (!Validate(data, bytes)) return false;
  if (!CopyObjects(data)) {
    FIELD_releaseCollisionGeometry();
    PRINT_alert("FIELD_initCollisionGeometry - NO MEMORY FOR THE COLLISION OBJECTS; the stadium stays empty\n");
    return false;
  }
  // Running out of memory here still returns true: the ball meets the faces, but players are not
  // held off.
  BuildSegments();
  return true;
}

void FIELD_releaseCollisionGeometry() {
  MEM_free(g_geometry.segments);
  // Each object's vertices pointer frees its normals, faces and pairs as well, and must go before
  // the object array that holds it.
  for (int i = 0; i < g_geometry.objectCount; ++i) MEM_free(g_geometry.objects[i].vertices);
  MEM_free(g_geometry.objects);
  g_geometry = CollisionGeometry{};
  g_pending = false;
  ++g_generation;
}

float FIELD_collideBall(const MathVec3& previous, const MathVec3& position, float radius, MathVec3* normal) {
  // The positions given are the ball's lowest point, so the centre is one radius higher.
  const MathVec3 q = {previous.x, previous.y + radius, previous.z};
  const MathVec3 p = {position.x, position.y + radius, position.z};
  const MathVec3 d = Sub(p, q);
  if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) return -1.0f;
  for (int i = 0; i < g_geometry.objectCount; ++i) {
    const CollisionObject& o = g_geometry.objects[i];
    if (!TouchesBox(o, q, p, radius)) continue;
    // Faces are solid from both sides: every face with its normal, then
    // every face again turned round.
    for (const float side : {1.0f, -1.0f}) {
      for (int f = 0; f < o.faceCount; ++f) {
        const MathVec3& m = o.normals[o.faces[f][0]];
        // FaceHit ignores motion along a normal, so a ball coming from behind a face is caught
        // only with the normal turned round.
        const MathVec3 n = {side * m.x, side * m.y, side * m.z};
        const float t = FaceHit(o, f, n, q, d, radius);
        if (t < 0.0f) continue;
        // The first hit in object, side and face order is returned, which need not be the earliest
        // along the path. normal is written only on a hit, and it points against the movement.
        if (normal) *normal = n;
        return t;
      }
    }
  }
  return -1.0f;
}

void AI_pushPlayerFromEnvironment(MathVec3* position, int keeperGoal) {
  if (g_geometry.segmentCount == 0) return;
  // Only 0 and 1 bring in goal posts; another value skips them. This push comes first, so the
  // distances below use the corrected position.
  if (keeperGoal == 0 || keeperGoal == 1) PushFromAll(g_geometry.posts[keeperGoal], 4, kPostReach, position);
  const PitchRecord& p = FIELD_pitch;
  const float ax = std::fabs(position->x), az = std::fabs(position->z);
  const bool nearLine = ax > p.halfWidth - kEnvironmentReach || az > p.halfLength - kEnvironmentReach;
  if (!nearLine || !(ax < kEnvironmentRange && az < kEnvironmentRange) || PRES_isRunning()) return;
  // With a length of 5000 the goal strip runs from 2500 - 48 = 2452 to 2500 + 120 + 48 = 2668.
  // Inside it only that goal's three net segments push, not the stadium's.
  const float netBack = p.halfLength + p.netDepthCrossbar + kEnvironmentReach;
  const float netFront = p.halfLength - kEnvironmentReach;
  if (ax < p.halfGoalWidth + kEnvironmentReach && position->z >= -netBack && position->z <= -netFront) {
    PushFromAll(g_geometry.nets[0], 3, kEnvironmentReach, position);
  } else if (ax < p.halfGoalWidth + kEnvironmentReach && position->z >= netFront && position->z <= netBack) {
    PushFromAll(g_geometry.nets[1], 3, kEnvironmentReach, position);
  } else {
    PushFromAll(g_geometry.segments, g_geometry.segmentCount, kEnvironmentReach, position);
  }
}
