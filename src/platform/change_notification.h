// Platform services: change_notification (see os.h).
#pragma once

#include "qzutil.h"

namespace qz::os {}
