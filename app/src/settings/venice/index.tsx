// The Venice wallet and balance blocks of an account row; they come later.
export function VeniceWallet(_props: { accountId: string }) {
  return <p className="text-sm text-neutral-400">The Venice wallet is not available yet.</p>;
}

export function VeniceBalance(_props: { accountId: string }) {
  return <p className="text-sm text-neutral-400">The Venice balance is not available yet.</p>;
}
