// What most code needs of the localisation: the text ids, the lookups and lines.
#pragma once

#include "localisation/line.h"
#include "localisation/lookup.h"
#include "localisation/text.h"
