// The model picker's work per key press: search, filters and order over the whole list, rows for the
// first 120 matches. Typed letter by letter over 1,000 and 5,000 models, each order in turn.
import { performance } from "node:perf_hooks";
import type { AiModel } from "../../app/src/agent/engines";
import { noFilters, pickerRows, type ModelOrder } from "../../app/src/settings/models/pickerList";
import { benchModels } from "./models";

const query = "anthropic claude 4";
const orders: ModelOrder[] = ["suggested", "newest", "cheapest", "context"];
const targets: Record<number, number> = { 1000: 2, 5000: 8 };

function perKeyPress(models: AiModel[]): number[] {
  const times: number[] = [];
  for (const order of orders)
    for (let length = 1; length <= query.length; length++) {
      const start = performance.now();
      pickerRows(models, { ...noFilters, order, search: query.slice(0, length) }, "usd", {
        fallback: "Default",
      });
      times.push(performance.now() - start);
    }
  return times;
}

for (const count of [1000, 5000]) {
  const models = benchModels(count);
  perKeyPress(models); // warm-up
  const times = [...perKeyPress(models), ...perKeyPress(models), ...perKeyPress(models)].sort(
    (a, b) => a - b,
  );
  const median = times[Math.floor(times.length / 2)];
  const p95 = times[Math.floor(times.length * 0.95)];
  console.log(
    `filter and sort per key press, ${count} models: median ${median.toFixed(3)} ms, 95th percentile ${p95.toFixed(3)} ms, worst ${times.at(-1)!.toFixed(3)} ms (target under ${targets[count]} ms)`,
  );
}
