// The line a connection test leaves under a plug-in's row.
import type { PluginTestResult } from "../../agent";

const shownTools = 6;

export function testResultLine(result: PluginTestResult): string {
  if (!result.ok) return result.problems.map((problem) => `${problem.plugin}: ${problem.reason}`).join(" · ");
  const count = result.tools.length;
  const more = count > shownTools ? ", …" : "";
  const names = count === 0 ? "" : ` (${result.tools.slice(0, shownTools).join(", ")}${more})`;
  return `Connected: ${count} tool${count === 1 ? "" : "s"}${names}.`;
}
