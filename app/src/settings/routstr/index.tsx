// The Routstr setup, its pending invoice and its balance; they come later.
export function RoutstrSetup() {
  return <p className="text-sm text-neutral-400">The Routstr setup is not available yet.</p>;
}

export function PendingInvoiceCard() {
  return null;
}

export function RoutstrBalance(_props: { accountId: string; node: string }) {
  return <p className="text-sm text-neutral-400">The Routstr balance is not available yet.</p>;
}
