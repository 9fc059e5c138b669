// Placeholder until the activation functions land.
#include "activations.h"
