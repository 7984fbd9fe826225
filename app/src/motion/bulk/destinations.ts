// Which reported scene objects can take part in a bulk copy: identities shared by several objects
// are never offered, and the chosen destinations keep the order the user picked them in.

export interface ReportedObject {
  target?: string;
  name: string;
}

export interface Candidate {
  target: string;
  name: string;
}

export const maxShownMatches = 100;

function identityCounts(objects: readonly ReportedObject[]): Map<string, number> {
  const counts = new Map<string, number>();
  for (const { target } of objects) {
    if (target !== undefined) counts.set(target, (counts.get(target) ?? 0) + 1);
  }
  return counts;
}

/** The source object when exactly one reported object carries the selected identity. */
export function sourceObject(
  objects: readonly ReportedObject[],
  selected: string | undefined,
): Candidate | undefined {
  if (selected === undefined) return undefined;
  const carriers = objects.filter((object) => object.target === selected);
  return carriers.length === 1 ? { target: selected, name: carriers[0].name } : undefined;
}

export function destinationCandidates(
  objects: readonly ReportedObject[],
  selected: string | undefined,
): Candidate[] {
  const counts = identityCounts(objects);
  const candidates: Candidate[] = [];
  for (const { target, name } of objects) {
    if (target !== undefined && target !== selected && counts.get(target) === 1) {
      candidates.push({ target, name });
    }
  }
  return candidates;
}

/** Candidates whose "<name> <identity>" contains the search, ignoring case. */
export function searchCandidates(candidates: readonly Candidate[], search: string): Candidate[] {
  const needle = search.toLowerCase();
  return candidates.filter(({ name, target }) => `${name} ${target}`.toLowerCase().includes(needle));
}

/** The chosen destinations that are still candidates, in the order chosen. */
export function chosenDestinations(chosen: readonly string[], candidates: readonly Candidate[]): string[] {
  const offered = new Set(candidates.map((candidate) => candidate.target));
  return chosen.filter((target) => offered.has(target));
}
