// A common header that includes only its own folder: the check passes it.
#pragma once
#include "ui/common/FieldModel.h"
