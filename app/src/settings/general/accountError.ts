// The one error the account section shows: the first failed request in a fixed order. A cancelled
// sign-in is the user's own doing, not an error.
import { cancelledMessage } from "../../hosted/signIn";

export function accountError(failures: readonly (Error | null | undefined)[]): string | null {
  for (const failure of failures) {
    const message = failure?.message ?? "";
    if (message !== "" && message !== cancelledMessage) return message;
  }
  return null;
}
