#pragma once

// Gives the support library's file source the chunk reader's and writer's operations
// (see support/ChunkPort.h). Called by every reader's and writer's constructor.
void install_chunk_port();
