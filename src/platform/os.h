// Operating-system services the families need, one backend per OS (linux/,
// win32/), chosen by the build. Paths reach this layer as UTF-16 texts.
#pragma once

#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/text_stream.h"
#include "platform/change_notification.h"
