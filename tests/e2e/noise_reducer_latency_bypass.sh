# Latency with bypass on: 0 samples added.
source "$(dirname "${BASH_SOURCE[0]}")/noise_reducer_latency.sh" bypass bypass=1
