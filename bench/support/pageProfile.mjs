// A CPU profile of a page's thread through the DevTools protocol, and the functions it spent most
// of its own time in.

/** Starts sampling the page's thread every millisecond; `stop()` answers the profile. */
export async function startProfile(page) {
  const session = await page.context().newCDPSession(page);
  await session.send("Profiler.enable");
  await session.send("Profiler.setSamplingInterval", { interval: 1000 });
  await session.send("Profiler.start");
  return { stop: async () => (await session.send("Profiler.stop")).profile };
}

/**
 * Prints the `count` functions with the most time of their own, or with `inclusive` the most time
 * with what they called (a function counted once a sample however deep it recurs).
 */
export function printHeaviest(profile, count = 20, { inclusive = false } = {}) {
  const nodes = new Map(profile.nodes.map((node) => [node.id, node]));
  const parents = new Map();
  for (const node of profile.nodes)
    for (const child of node.children ?? []) parents.set(child, node.id);
  const label = (id) => {
    const { functionName, url, lineNumber } = nodes.get(id).callFrame;
    return `${functionName || "(anonymous)"} ${url.split("/").pop()}:${lineNumber + 1}`;
  };
  const spent = new Map();
  profile.samples.forEach((id, i) => {
    const names = new Set([label(id)]);
    for (
      let at = parents.get(id);
      inclusive && at !== undefined;
      at = parents.get(at)
    )
      names.add(label(at));
    for (const name of names)
      spent.set(
        name,
        (spent.get(name) ?? 0) + (profile.timeDeltas[i] ?? 0) / 1000,
      );
  });
  const heaviest = [...spent].sort((a, b) => b[1] - a[1]).slice(0, count);
  for (const [name, ms] of heaviest)
    console.log(`      ${ms.toFixed(0).padStart(7)} ms  ${name}`);
}
