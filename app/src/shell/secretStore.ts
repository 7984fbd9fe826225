// Named secrets: the shell's vault in the desktop application, local storage in a plain browser.
import { invoke } from "./bridge";
import { isDesktopApp } from "./desktop";

const devKey = (name: string) => `dev-secret:${name}`;

export const secretStore = {
  async get(name: string): Promise<string | null> {
    if (isDesktopApp()) return (await invoke<string | null>("secret_get", { name })) ?? null;
    return localStorage.getItem(devKey(name));
  },
  async set(name: string, value: string): Promise<void> {
    if (isDesktopApp()) await invoke("secret_set", { name, value });
    else localStorage.setItem(devKey(name), value);
  },
  async delete(name: string): Promise<void> {
    if (isDesktopApp()) await invoke("secret_delete", { name });
    else localStorage.removeItem(devKey(name));
  },
};
