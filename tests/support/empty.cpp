// The support library holds the helpers that tests share.
