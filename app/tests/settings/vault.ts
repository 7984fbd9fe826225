// An in-memory vault in place of the shell's, recording writes. Suites mock the secret store with
//   vi.mock("../../src/shell/secretStore", async () => ({ secretStore: (await import("./vault")).vault.store }));
const values = new Map<string, string>();
const writes: string[] = [];

export const vault = {
  values,
  writes,
  reset(entries: Record<string, string> = {}) {
    values.clear();
    writes.length = 0;
    for (const [name, value] of Object.entries(entries)) values.set(name, value);
  },
  store: {
    get: async (name: string) => values.get(name) ?? null,
    set: async (name: string, value: string) => {
      writes.push(name);
      values.set(name, value);
    },
    delete: async (name: string) => {
      writes.push(name);
      values.delete(name);
    },
  },
};

/** A signed-in session that expires `minutes` from now (absent `expires_at` when null). */
export function sessionFor(token: string, minutes: number | null) {
  return minutes === null
    ? { access_token: token }
    : { access_token: token, expires_at: Math.floor(Date.now() / 1000) + minutes * 60 };
}
