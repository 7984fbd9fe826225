// What the section's sign-ins and offers do to the accounts: take or add an account of a provider,
// make it the active one and the agent's own engine the default.
import { accountStore, providerOf } from "../accounts";

export async function takeAccountOf(provider: string, modelId?: string): Promise<void> {
  const existing = (await accountStore.list()).find((account) => account.provider === provider);
  const account = existing ?? (await accountStore.add(provider, "", modelId, providerOf(provider)?.label));
  await accountStore.setActive(account.id);
  await accountStore.setEngine("pi");
}
