// Which node the setup uses: one of the list, a typed address, or the list's first before a choice.
import type { NodeFacts, RoutstrNode } from "../../agent/payments";

export const anotherNode = "another";

/** `choice` is a listed node's url, `anotherNode`, or null while nothing was chosen. */
export function nodeInUse(
  choice: string | null,
  typed: string,
  nodes: readonly RoutstrNode[],
): string | null {
  if (choice === anotherNode) return typed.trim() || null;
  if (choice !== null) return choice;
  return nodes[0]?.url ?? null;
}

/** Only an address with a full stop is worth looking up. */
export const lookedUp = (address: string | null): address is string => address?.includes(".") === true;

export function nodeName(
  choice: string | null,
  node: string,
  nodes: readonly RoutstrNode[],
  facts: NodeFacts | undefined,
): string {
  if (choice === anotherNode) return facts?.name || node;
  const listed = nodes.find((entry) => entry.url === node);
  return listed?.name || node;
}
