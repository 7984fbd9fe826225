# Headset sharing and engine frames: the agent's share start with its certificate, and a full-size
# engine frame.
.PHONY: bench-headset
BENCH_TARGETS += bench-headset
bench-headset:
	node bench/headset/agent.bench.mjs
