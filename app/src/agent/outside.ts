// Reading records that come from outside the page (the agent's answers and events), member by
// member and by type: a member of the wrong type counts as absent, so one odd value never reaches a
// view that expects another. Only own members are read, so a member named `toString` or `__proto__`
// is just another name.

/** A member of an outside record, read as one type; `undefined` when absent or of another type. */
export interface OutsideRecord {
  /** Whether the value was an object at all (not an array, not null). */
  readonly isRecord: boolean;
  value(name: string): unknown;
  text(name: string): string | undefined;
  /** A finite number. */
  number(name: string): number | undefined;
  boolean(name: string): boolean | undefined;
  record(name: string): OutsideRecord;
  /** The items of a list member that `read` accepts; an absent list is an empty one. */
  list<T>(name: string, read: (item: unknown) => T | undefined): T[];
  texts(name: string): string[];
  /** The own members whose values are texts, in their order. */
  textEntries(): [string, string][];
}

export function isPlainRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function textOf(value: unknown): string | undefined {
  return typeof value === "string" ? value : undefined;
}

export function numberOf(value: unknown): number | undefined {
  return typeof value === "number" && Number.isFinite(value) ? value : undefined;
}

// Indexed loops over lists and reports that can hold tens of thousands of items: they are read once,
// before the code is warm, where `for…of` goes through an iterator per item.
export function listOf<T>(value: unknown, read: (item: unknown) => T | undefined): T[] {
  if (!Array.isArray(value)) return [];
  const items: T[] = [];
  for (let i = 0; i < value.length; i++) {
    const accepted = read(value[i]);
    if (accepted !== undefined) items.push(accepted);
  }
  return items;
}

export function outside(value: unknown): OutsideRecord {
  const source = isPlainRecord(value) ? value : null;
  const member = (name: string): unknown =>
    source !== null && Object.hasOwn(source, name) ? source[name] : undefined;
  return {
    isRecord: source !== null,
    value: member,
    text: (name) => textOf(member(name)),
    number: (name) => numberOf(member(name)),
    boolean: (name) => {
      const found = member(name);
      return typeof found === "boolean" ? found : undefined;
    },
    record: (name) => outside(member(name)),
    list: (name, read) => listOf(member(name), read),
    texts: (name) => listOf(member(name), textOf),
    textEntries: () =>
      source === null
        ? []
        : Object.entries(source).filter((entry): entry is [string, string] => typeof entry[1] === "string"),
  };
}

/** The value a plain record keeps under a key that came from outside: its own members only. */
export function ownValue<T>(record: Readonly<Record<string, T>>, key: string): T | undefined {
  return Object.hasOwn(record, key) ? record[key] : undefined;
}

/** `target` with each named text member of `record` copied in; absent or non-text members stay out. */
export function withTexts<T extends object>(target: T, record: OutsideRecord, names: readonly string[]): T {
  for (const name of names) {
    const text = record.text(name);
    if (text !== undefined) Object.assign(target, { [name]: text });
  }
  return target;
}
