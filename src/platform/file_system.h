// Platform services: file_system (see os.h).
#pragma once

#include "qzutil.h"

namespace qz::os {}
