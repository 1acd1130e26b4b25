# Latency with the gate running at settings that pass the impulses: 0 samples added.
source "$(dirname "${BASH_SOURCE[0]}")/noise_reducer_latency.sh" gate_open threshold=0 attack=0
