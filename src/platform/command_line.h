// Platform services: command_line (see os.h).
#pragma once

#include "qzutil.h"

namespace qz::os {}
