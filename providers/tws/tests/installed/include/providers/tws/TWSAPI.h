// An engine header where the package must not have one: the consumer's header check refuses it.
#pragma once
