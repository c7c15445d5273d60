// See aeffect.h next to this file: the widened declarations are made there, fst is read only once.
#pragma once

#include "aeffect.h"
#include <pluginterfaces/fst/aeffectx.h>
