// Platform services: clock (see os.h).
#pragma once

#include "qzutil.h"

namespace qz::os {}
