#include "platform/compact/TaggedWord.h"

#include <gtest/gtest.h>
