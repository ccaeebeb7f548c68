// The document engine in one include: the core calls, contexts, documents, elements, events
// and the SDL backends.
#pragma once

#include "ui/context.h"
#include "ui/core.h"
#include "ui/element.h"
#include "ui/element_document.h"
#include "ui/element_text.h"
#include "ui/event.h"
#include "ui/render_interface.h"
#include "ui/sdl_backends.h"
#include "ui/system_interface.h"
