/*
 * Holds one shared record, handed out read-only to readers and writable to tests.
 */
#include "presentation/standin_hudtexts.h"

namespace {
DirectorHudTexts g_texts;
}  // namespace

const DirectorHudTexts& DIRECTOR_getHudTexts() { return g_texts; }
DirectorHudTexts& DIRECTOR_standinHudTexts() { return g_texts; }
