// Where the hosted session is kept: read at start without the sign-in library, and by that library
// once it is loaded.
import { secretStore } from "../shell/secretStore";

/** The vault name of the session; the verifier goes under this name followed by "-code-verifier". */
export const sessionVaultName = "supabase.session";

/** A vault that cannot be read counts as signed out. */
export async function readVault(name: string): Promise<string | null> {
  try {
    return await secretStore.get(name);
  } catch {
    return null;
  }
}
