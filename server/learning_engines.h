// The engines of learning/ as the game checker finds them: the learning driver and the
// strategy file reader go into the checker's engine slots (games/engine_hooks.h) by an
// explicit call at start-up, since games/ lies below learning/ and cannot name them.
#pragma once

// Fills the learning slots of the game checker's engine hooks. May be called again.
void install_learning_engines();
