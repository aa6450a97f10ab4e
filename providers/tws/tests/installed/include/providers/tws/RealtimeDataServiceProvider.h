// A provider header, which the package may hold.
#pragma once
