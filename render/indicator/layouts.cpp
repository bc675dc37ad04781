/*
 * Turns the loaded layout file into the table of layouts that drawing reads through
 * RMINDICATOR_getLayout. A build clears the table, fixes the tree up, then works in two passes:
 * Collect finds and checks the elements of a type without changing them, and Build later writes
 * the runtime fields into the accepted ones. The layouts point straight into the file's data, so
 * that data must outlive them. Names and the overlap list start afresh with a build, but the text
 * records do not: RMINDICATOR_resetTextRecords has to run before it, or the pool goes on from
 * where the last build stopped.
 */
#include "render/indicator/layout.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/relocnode.h"
#include "render/indicator/layoutfile.h"
#include "render/indicator/textrecord.h"

// Indexed by indicator type, so the order must not change. "hd_PC1" stands at 25 and at 28 to 31:
// those five layouts share the same elements, and a runtime field written through one shows in the
// others.
const char* const RMINDICATOR_groupNames[RMINDICATOR_TYPES] = {
    "hd_plyrindctrnball", "hd_plyrindctrwball", "hd_watrmrk1",   "hd_namebarl",    "hd_namebarr",
    "hd_IGMl",            "hd_IGMr",            "hd_powerl",     "hd_powerr",      "hd_fatigue",
    "hd_fatiguer",        "hd_clock",           "hd_radar",      "hd_playericon1", "hd_playericon2",
    "hd_playericon3",     "hd_setplayl",        "hd_setplayr",   "hd_FreeKickl",   "hd_FreeKickr",
    "hd_penaltyshootout", "hd_sniper",          "hd_sniperleft", "hd_sniperright", "hd_offscreearrow",
    "hd_PC1",             "hd_PC2",             "hd_PC3",        "hd_PC1",         "hd_PC1",
    "hd_PC1",             "hd_PC1",             "hd_smoverlay1", "hd_smoverlay",   "hd_bigoverlay",
};

namespace {

constexpr uint32_t kNameId = 0x4E616D65;  // "Name"
constexpr uint32_t kTranId = 0x5452414E;  // "TRAN"
// The index is or-ed into the low half: element 3 has the id 0x50520003.
constexpr uint32_t kElementId = 0x50520000;  // "PR" + index
constexpr size_t kElementBytes = sizeof(IndicatorElement);

// The elements the layouts of one build took, for the overlap check.
constexpr int kMaxAccepted = RMINDICATOR_TYPES * RMINDICATOR_MAXELEMENTS;
// Start addresses of the elements accepted so far; they mean nothing once the build's data is
// gone, so the count goes back to 0 at the next build.
const uint8_t* g_accepted[kMaxAccepted];
int g_acceptedCount = 0;

// Static, so that the records lie below 2 GiB for the elements' 32-bit
// words, like the game heaps.
IndicatorTextRecord g_records[RMINDICATOR_TEXTRECORDS];
int g_taken = 0;

IndicatorLayout g_layouts[RMINDICATOR_TYPES];
uint32_t g_names[RMINDICATOR_MAXNAMES];
int g_nameCount = 0;

void ResetRecord(IndicatorTextRecord* r) {
  std::memset(r, 0, sizeof *r);
  const uint32_t marker = RMINDICATOR_RECORDMARKER;
  // Stored little-endian the marker is the bytes 56 34 12 00 (hex), so a new text still ends with
  // a zero inside its first word.
  std::memcpy(r->text, &marker, sizeof marker);
  r->renderAsShape = 1;
}

// The format must hold exactly one %s, for the name; a message over 159 characters is cut.
void Tell(RMIndicatorLog log, const char* format, const char* name) {
  if (!log) return;
  char line[160];
  std::snprintf(line, sizeof line, format, name);
  log(line);
}

// The name's index, registered when new; -1 when the list is full.
int Register(uint32_t code) {
  for (int i = 0; i < g_nameCount; ++i)
    if (g_names[i] == code) return i;
  if (g_nameCount >= RMINDICATOR_MAXNAMES) return -1;
  g_names[g_nameCount] = code;
  return g_nameCount++;
}

struct File {
  uintptr_t begin, end;
};

// The item's data when it holds at least `bytes` (by its written size and
// by the file's end), else null.
uint8_t* ItemData(const File& f, RelocItem* item, size_t bytes) {
  if (item->reserved < bytes) return nullptr;
  const uintptr_t at = reinterpret_cast<uintptr_t>(RelocItem::Data(item));
  // The order matters: with at > end ruled out first, end - at cannot wrap to a huge value.
  if (at < f.begin || at > f.end || f.end - at < bytes) return nullptr;
  return reinterpret_cast<uint8_t*>(at);
}

RelocItem* FindItem(RelocNode* node, uint32_t id) {
  RelocItem* items = RelocNode::Items(node);
  RelocItem* found = RelocNode::FindItem(node, id);
  // The lookup's answer is taken only when it lies before the end of this node's items and carries
  // exactly the wanted id; anything else counts as missing.
  if (!items || !found || found >= items + node->itemcount || found->id != id) return nullptr;
  return found;
}

bool IsGroup(const RelocNode* node) {
  if (node->flags & 1u) return (node->id & 0xFFFF0000u) == (RMINDICATOR_GROUPID & 0xFFFF0000u);
  return node->id == RMINDICATOR_GROUPID;
}

// The group's name when its item ends with a zero inside the file.
const char* GroupName(const File& f, RelocNode* group) {
  RelocItem* item = FindItem(group, kNameId);
  if (!item) return nullptr;
  const char* at = reinterpret_cast<const char*>(RelocItem::Data(item));
  const uintptr_t a = reinterpret_cast<uintptr_t>(at);
  if (a < f.begin || a >= f.end) return nullptr;
  // The zero is searched up to the end of the file, not of the item, which is enough to keep later
  // string reads inside the data.
  if (!std::memchr(at, 0, f.end - a)) return nullptr;
  return at;
}

bool SameName(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  // True only when both strings ended together, so "hd_power" does not match "hd_powerl".
  return *a == *b;
}

// The first match in file order wins; a later group of the same name is not reached. The caller
// keeps one bad pointer across the searches for all types, so the message is given once a build.
bool FindGroup(const File& f, RelocNode* root, const char* wanted, RelocNode** group, const char** bad) {
  RelocNode* kids = RelocNode::Children(root);
  const uint32_t count = RelocNode::ChildCount(root);
  for (uint32_t i = 0; i < count; ++i) {
    if (!IsGroup(&kids[i])) continue;
    const char* name = GroupName(f, &kids[i]);
    if (!name) {
      // A group whose name cannot be read cannot be matched; tell it once
      // when the first type looks for groups.
      if (!*bad) *bad = "a group's \"Name\" has no end";
      continue;
    }
    if (SameName(name, wanted)) {
      *group = &kids[i];
      return true;
    }
  }
  return false;
}

// A layout's items as found in the file, before anything in it is written:
// every lookup of every layout runs first, since an element's runtime
// fields written into a crafted file can lie over the tree's own records.
struct Found {
  RelocNode* group = nullptr;
  const uint8_t* anchor = nullptr;
  IndicatorElement* elements[RMINDICATOR_MAXELEMENTS];
  int count = 0;
};
Found g_found[RMINDICATOR_TYPES];

// On failure group, anchor and count in out are left as they were, and the caller's flag keeps
// Build away from them. A missing "TRAN" fails without a message.
bool Collect(const File& f, IndicatorLayout* layout, RelocNode* group, RMIndicatorLog log, Found* out) {
  const char* name = RMINDICATOR_groupNames[layout->type];
  RelocItem* tran = FindItem(group, kTranId);
  if (!tran) return false;
  const uint8_t* anchor = ItemData(f, tran, 8);
  if (!anchor) {
    Tell(log, "HUD: layout %s: its \"TRAN\" is short; the layout is empty", name);
    return false;
  }
  // Every element is checked before any is changed.
  IndicatorElement** elements = out->elements;
  int count = 0;
  // The first gap ends the list: with indices 0, 1 and 3 in the file the layout gets two elements.
  for (uint32_t index = 0; index <= 0xFFFF; ++index) {
    RelocItem* item = FindItem(group, kElementId | index);
    if (!item) break;
    uint8_t* data = ItemData(f, item, kElementBytes);
    if (!data || reinterpret_cast<uintptr_t>(data) % alignof(IndicatorElement) != 0) {
      Tell(log, "HUD: layout %s: an element is short or misaligned; the layout is empty", name);
      return false;
    }
    // Reached only when a further item exists, so exactly 121 elements give no message. The size
    // check above comes first, so a short 122nd element still empties the layout.
    if (count == RMINDICATOR_MAXELEMENTS) {
      Tell(log, "HUD: layout %s: more than 121 elements; the rest are dropped", name);
      break;
    }
    // Groups may share an element (the four PC layouts are one group), but
    // an element lying across part of another, of an earlier layout or of
    // this one, would have its record word written over by the other's
    // runtime fields.
    auto overlaps = [data](const uint8_t* other) {
      // Ranges are half-open: elements at offsets 1000 and 1124 touch and pass, those at 1000 and
      // 1100 overlap. The same start is allowed, as shared groups need it.
      return other != data && other < data + kElementBytes && data < other + kElementBytes;
    };
    bool overlap = false;
    for (int k = 0; k < g_acceptedCount && !overlap; ++k) overlap = overlaps(g_accepted[k]);
    for (int k = 0; k < count && !overlap; ++k) overlap = overlaps(reinterpret_cast<const uint8_t*>(elements[k]));
    if (overlap) {
      Tell(log, "HUD: layout %s: an element overlaps another; the layout is empty", name);
      return false;
    }
    elements[count++] = reinterpret_cast<IndicatorElement*>(data);
  }
  // Entered only after the whole layout has passed, so a rejected layout does not make a later one
  // fail the overlap check.
  for (int i = 0; i < count && g_acceptedCount < kMaxAccepted; ++i)
    g_accepted[g_acceptedCount++] = reinterpret_cast<const uint8_t*>(elements[i]);

  out->group = group;
  out->anchor = anchor;
  out->count = count;
  return true;
}

void Build(const Found& found, IndicatorLayout* layout, const RMIndicatorScreen& screen, float textSize,
           RMIndicatorLog log) {
  const char* name = RMINDICATOR_groupNames[layout->type];
  const uint8_t* anchor = found.anchor;
  RelocNode* group = found.group;
  const int count = found.count;
  IndicatorElement* const* elements = found.elements;
  float x, y;
  // Copied bytewise because the alignment of the "TRAN" data is not checked, unlike that of the
  // elements.
  std::memcpy(&x, anchor, 4);
  std::memcpy(&y, anchor + 4, 4);
  RMINDICATOR_placeAnchor(x, y, screen, &layout->anchorX, &layout->anchorY);
  bool namesFull = false, recordsFull = false;
  for (int i = 0; i < count; ++i) {
    IndicatorElement* e = elements[i];
    uint32_t code = 0;
    // The name "ABCD" becomes 0x41424344; the cast keeps a character above 127 from spreading its
    // sign over the higher bytes.
    for (int k = 0; k < 4; ++k) code = code << 8 | static_cast<uint8_t>(e->name[k]);
    e->nameIndex = Register(code);
    namesFull |= e->nameIndex < 0;
    // The file's size only marks the element as text; its value is replaced by textSize. An
    // element shared by several types comes through here once for each, takes a new record each
    // time and keeps the last. From the second time on the test reads the stored textSize, so a
    // textSize of 0 would turn it into a quad.
    if (e->fontSize != 0.0f) {
      e->record = RMINDICATOR_takeTextRecord();
      // With the pool empty the element keeps its non-zero font size beside a null record.
      recordsFull |= !e->record;
      e->fontSize = textSize;
    } else {
      e->record = nullptr;
    }
    e->hscale = e->vscale = 1.0f;
    e->uextent = e->vextent = 1.0f;
    e->runtime60 = 0;
    e->state = nullptr;
    layout->elements[i] = e;
  }
  if (namesFull) Tell(log, "HUD: layout %s: more than 80 sub-image names; its new ones draw nothing", name);
  if (recordsFull) Tell(log, "HUD: layout %s: the 256 text records are taken; its texts are dropped", name);
  layout->group = group;
  layout->count = count;
}

}  // namespace

// ---- text records --------------------------------------------------------------

void RMINDICATOR_resetTextRecords() {
  // Records already handed out will be handed out again, so elements of an earlier build must no
  // longer be drawn with them.
  for (IndicatorTextRecord& r : g_records) ResetRecord(&r);
  g_taken = 0;
}

// Records go out in order and cannot be returned singly. Their contents are not touched here: the
// marker and the image flag come from the last reset.
IndicatorTextRecord* RMINDICATOR_takeTextRecord() {
  return g_taken < RMINDICATOR_TEXTRECORDS ? &g_records[g_taken++] : nullptr;
}

int RMINDICATOR_textRecordsTaken() { return g_taken; }

// ---- layouts ---------------------------------------------------------------------

IndicatorLayout* RMINDICATOR_getLayout(int type) {
  if (type < 0 || type >= RMINDICATOR_TYPES) return nullptr;
  IndicatorLayout* layout = &g_layouts[type];
  // Written here too, so that the type is right even before the first clear.
  layout->type = type;
  return layout;
}

int RMINDICATOR_nameCount() { return g_nameCount; }
const uint32_t* RMINDICATOR_names() { return g_names; }

void RMINDICATOR_clearLayouts() {
  for (int t = 0; t < RMINDICATOR_TYPES; ++t) {
    g_layouts[t] = IndicatorLayout{};
    g_layouts[t].type = t;
    g_layouts[t].stringShape = (t >= 2 && t <= 6) || t == 11;
  }
  g_nameCount = 0;
}

// On 1280 x 720 with margins of 30, (0, -200) starts at (320, 440), in the centre column and low
// band, moves to (640, 680) and ends at (640, 670). (300, 200) starts at (620, 40), moves to
// (1260, 40) and ends at (1250, 50).
void RMINDICATOR_placeAnchor(float x, float y, const RMIndicatorScreen& s, float* outX, float* outY) {
  const float W = s.width, H = s.height;
  float px = x + 320.0f, py = 240.0f - y;
  if (H < 480.0f) {
    // Below 480 lines x is not adapted to the width, and only anchors under the centre move: at
    // height 448, y = -200 gives 440 - 32 = 408.
    if (y < 0.0f) py = H - 480.0f + py;
  } else if (px > 160.0f && px < 480.0f) {
    if (py > 240.0f && py < 288.0f)
      py += (H - 480.0f) * 0.5f;
    else if (py >= 288.0f)
      py += H - 480.0f;
    // In the centre column anchors in the top 120 lines keep their x on a wider screen; lower ones
    // are shifted by half the extra width.
    if (py > 120.0f) px += (W - 640.0f) * 0.5f;
  } else {
    if (px > 320.0f) px += W - 640.0f;
    if (py > 240.0f) py += H - 480.0f;
  }
  // Only the outer thirds are pulled in, towards the middle: a margin of 32 adds 12 on the left
  // and takes 12 off on the right. A margin of 20 changes nothing.
  if (px < 0.333f * W || px > 0.666f * W) px += px < W / 2.0f ? s.marginX - 20.0f : -(s.marginX - 20.0f);
  if (py < 0.333f * H || py > 0.666f * H) py += py < H / 2.0f ? s.marginY - 20.0f : -(s.marginY - 20.0f);
  *outX = px;
  *outY = py;
}

bool RMINDICATOR_buildLayouts(void* data, size_t size, const RMIndicatorScreen& screen, float textSize,
                              RMIndicatorLog log) {
  // Cleared before any check, so each failing return leaves the layouts empty.
  RMINDICATOR_clearLayouts();
  g_acceptedCount = 0;
  if (!data || size < sizeof(RelocNode)) {
    if (log) log("HUD: the layout file is too short; no layout is drawn");
    return false;
  }
  RelocNode* root = RelocNode::Fixup(static_cast<RelocNode*>(data), 1, data, size);
  if (!root) {
    if (log) log("HUD: the layout file's tree is malformed; no layout is drawn");
    return false;
  }
  const File f{reinterpret_cast<uintptr_t>(data), reinterpret_cast<uintptr_t>(data) + size};
  const char* bad = nullptr;
  bool found[RMINDICATOR_TYPES] = {};
  for (int t = 0; t < RMINDICATOR_TYPES; ++t) {
    RelocNode* group = nullptr;
    if (FindGroup(f, root, RMINDICATOR_groupNames[t], &group, &bad))
      found[t] = Collect(f, &g_layouts[t], group, log, &g_found[t]);
  }
  for (int t = 0; t < RMINDICATOR_TYPES; ++t)
    if (found[t]) Build(g_found[t], &g_layouts[t], screen, textSize, log);
  if (bad && log) log(bad);
  // True means that the tree was sound; single layouts may still be empty, so callers look at
  // their count.
  return true;
}
