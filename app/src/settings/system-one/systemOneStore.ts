// The user's fast-judge providers, in the order they are asked, and the judge's mode.
import type { SystemOneConfig } from "../../agent/runs";
import { secretStore } from "../../shell/secretStore";
import { currentSession } from "../hosted/hostedAccount";
import { serialQueue } from "../store/serialQueue";
import { newId, readVaultList, storeSecret, writeVaultList } from "../store/vaultList";
import { kindOf } from "./kinds";

export interface SystemOneProvider {
  id: string;
  kind: string;
  label: string;
  model: string;
  baseUrl?: string;
}

export type SystemOneSpec = Record<string, string>;

export const systemOneNames = {
  list: "systemone.index",
  mode: "systemone.mode",
  key: (id: string) => `systemone.${id}.key`,
};

const listChange = serialQueue();
const readList = () => readVaultList<SystemOneProvider>(systemOneNames.list);
const writeList = (list: SystemOneProvider[]) => writeVaultList(systemOneNames.list, list);

/** "model @ host[:port]"; a base URL that does not parse is shown as typed. */
export function judgeLabel(model: string, baseUrl: string): string {
  let host = baseUrl;
  try {
    host = new URL(baseUrl).host;
  } catch {
    // Kept as typed: the run start never fails on a label.
  }
  return `${model} @ ${host}`;
}

export const systemOneStore = {
  list: readList,
  getMode: (): Promise<string | null> => secretStore.get(systemOneNames.mode),
  setMode: (mode: string): Promise<void> => secretStore.set(systemOneNames.mode, mode),

  add(kindId: string, key: string, model: string, baseUrl?: string): Promise<SystemOneProvider> {
    return listChange(async () => {
      const kind = kindOf(kindId);
      const provider: SystemOneProvider = {
        id: newId(),
        kind: kindId,
        label: kind?.label ?? kindId,
        model: model.trim() || (kind?.defaultModel ?? ""),
      };
      if (kindId === "openai-compatible" && baseUrl !== undefined) provider.baseUrl = baseUrl.trim();
      const list = await readList();
      await storeSecret(systemOneNames.key(provider.id), key);
      await writeList([...list, provider]);
      return provider;
    });
  },

  remove(id: string): Promise<void> {
    return listChange(async () => {
      const list = await readList();
      await secretStore.delete(systemOneNames.key(id));
      await writeList(list.filter((provider) => provider.id !== id));
    });
  },

  move(id: string, step: -1 | 1): Promise<void> {
    return listChange(async () => {
      const list = await readList();
      const from = list.findIndex((provider) => provider.id === id);
      const to = from + step;
      if (from < 0 || to < 0 || to >= list.length) return;
      [list[from], list[to]] = [list[to], list[from]];
      await writeList(list);
    });
  },

  async spec(provider: SystemOneProvider): Promise<SystemOneSpec | null> {
    const apiKey = await secretStore.get(systemOneNames.key(provider.id));
    if (provider.kind === "openai-compatible") {
      if (!provider.baseUrl) return null;
      const spec: SystemOneSpec = {
        kind: provider.kind,
        baseUrl: provider.baseUrl,
        model: provider.model,
        label: judgeLabel(provider.model, provider.baseUrl),
      };
      if (apiKey !== null) spec.apiKey = apiKey;
      return spec;
    }
    return apiKey === null ? null : { kind: provider.kind, apiKey, model: provider.model };
  },

  async resolve(): Promise<SystemOneConfig> {
    const list = await readList();
    const mode = (await systemOneStore.getMode()) ?? "assist";
    const providers: SystemOneSpec[] = [];
    for (const provider of list) {
      const spec = await systemOneStore.spec(provider);
      if (spec) providers.push(spec);
    }
    const session = await currentSession();
    if (session) providers.push({ kind: "quillmoor", accessToken: session.access_token });
    return { mode, providers };
  },
};
