// The GitHub token kept in the vault; runs of linked projects carry it, the repository menu sets it.
import { secretStore } from "../shell/secretStore";

const name = "github.token";

export const githubTokenStore = {
  get: (): Promise<string | null> => secretStore.get(name),
  set: (token: string): Promise<void> => secretStore.set(name, token),
  remove: (): Promise<void> => secretStore.delete(name),
};
